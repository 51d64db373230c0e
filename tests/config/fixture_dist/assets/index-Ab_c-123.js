import{a as r}from"./_shared-q1.js";r("main");
