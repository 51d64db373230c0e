// Updates the way the application's page does: check, download and install by rid, then restart.
// Reports every answer to the host's "report" command before restarting; exits with 3 when the
// update did not install.
const ipc = window.__ostrel_ipc;
const outcome = async (promise) => {
  try {
    return { ok: await promise };
  } catch (e) {
    return { err: e };
  }
};

const report = {};
report.notGranted = await outcome(ipc.invoke('plugin:updater|stop'));
report.withoutRid = await outcome(ipc.invoke('plugin:updater|download', {}));
report.unknownRid = await outcome(ipc.invoke('plugin:updater|download', { rid: 4242 }));
report.check = await outcome(ipc.invoke('plugin:updater|check'));
const rid = report.check.ok ? report.check.ok.rid : -1;
report.installEarly = await outcome(ipc.invoke('plugin:updater|install', { rid }));
report.download = await outcome(ipc.invoke('plugin:updater|download', { rid }));
if ('ok' in report.download) {
  report.install = await outcome(ipc.invoke('plugin:updater|install', { rid }));
}
await ipc.invoke('report', report);
if (report.install && 'ok' in report.install) {
  await ipc.invoke('plugin:process|restart');
} else {
  await ipc.invoke('plugin:process|exit', { code: 3 });
}
