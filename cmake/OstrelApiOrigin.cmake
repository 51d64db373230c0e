# ostrel_api_origin_error(<out> <origin> <dev_server>): sets <out> to why <origin> cannot be the
# API server's origin, or to the empty text. Any build takes https://<host>; only a build with the
# development option (a build against the stand-in server) takes plain http, and only to this
# machine: http://localhost, http://127.x.x.x or http://[::1], each with an optional port.
function(ostrel_api_origin_error out origin dev_server)
  set(https "^https://[^/]+$")
  set(loopback "^http://(localhost|127\\.[0-9]+\\.[0-9]+\\.[0-9]+|\\[::1\\])(:[0-9]+)?$")
  if(origin MATCHES "${https}" OR (dev_server AND origin MATCHES "${loopback}"))
    set(${out} "" PARENT_SCOPE)
  elseif(dev_server)
    set(${out} "With OSTREL_DEV_SERVER, OSTREL_API_ORIGIN must be https://<host> or http://<loopback host>[:port], without a path" PARENT_SCOPE)
  else()
    set(${out} "OSTREL_API_ORIGIN must be https://<host> without a path (a plain-http origin on this machine needs -DOSTREL_DEV_SERVER=ON, a development aid)" PARENT_SCOPE)
  endif()
endfunction()
