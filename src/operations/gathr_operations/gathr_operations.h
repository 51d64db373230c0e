#pragma once
// The collect-files tool's requests on the local tool service.

#include "operations/gathr_operations/collection.h"
#include "operations/gathr_operations/report_files.h"
