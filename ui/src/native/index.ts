export { invoke, listen } from "./bridge";
export { setTransport, type Transport } from "./transport";
export { getAppVersion, openUrl, relaunch, onWindowFocus, checkForUpdate, Update } from "./app";
