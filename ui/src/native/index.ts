export { invoke, listen } from "./bridge";
export { setTransport, type Transport } from "./transport";
export { getAppVersion, openUrl, relaunch, setWindowBackground, onWindowFocus, checkForUpdate, Update } from "./app";
