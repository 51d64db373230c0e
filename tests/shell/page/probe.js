// Exercises the bridge and reports what it saw to the host's "report" command.
const ipc = window.__ostrel_ipc;
const outcome = async (promise) => {
  try {
    return { ok: await promise };
  } catch (e) {
    return { err: e };
  }
};
// Whether the link-click script took a click over (it cancels the click).
const takenOver = (id, init) => {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
  const link = document.getElementById(id);
  return !link.dispatchEvent(event);
};

const report = { inlineRan: window.inlineRan === true, moduleRan: true };
report.echo = await outcome(ipc.invoke('echo', { request: { text: 'a "quoted" \\ line\n', n: 7 } }));
report.fail = await outcome(ipc.invoke('fail'));
report.unknown = await outcome(ipc.invoke('no_such_command', {}));
report.refused = await outcome(ipc.invoke('plugin:http|fetch', {}));
report.unavailable = await outcome(ipc.invoke('plugin:store|get', {}));
report.version = await outcome(ipc.invoke('plugin:app|version'));
report.title = await outcome(ipc.invoke('plugin:window|title'));
report.background = {
  set: await outcome(ipc.invoke('plugin:window|set_background_color', { value: '#12AB3c' })),
  cleared: await outcome(ipc.invoke('plugin:window|set_background_color', { value: null })),
  named: await outcome(ipc.invoke('plugin:window|set_background_color', { value: 'red' })),
  array: await outcome(ipc.invoke('plugin:window|set_background_color', { value: [1, 2, 3] })),
  missing: await outcome(ipc.invoke('plugin:window|set_background_color', {})),
};

let received = null;
const unlisten = await ipc.listen('probe-event', (e) => { received = e.payload; });
await ipc.invoke('plugin:event|emit', { event: 'probe-event', payload: { n: 1 } });
report.event = received;
await unlisten();
received = null;
await ipc.invoke('plugin:event|emit', { event: 'probe-event', payload: { n: 2 } });
report.afterUnlisten = received;

report.links = {
  blank: takenOver('blank', {}),
  sameWindow: takenOver('same', {}),
  sameWindowWithCtrl: takenOver('same', { ctrlKey: true }),
  middleButton: takenOver('blank', { button: 1 }),
  withAlt: takenOver('blank', { altKey: true }),
  file: takenOver('file', {}),
};

report.storedBefore = window.localStorage.getItem('probe');
window.localStorage.setItem('probe', 'kept');

await ipc.invoke('report', report);
await ipc.invoke('plugin:process|exit', { code: 0 });
