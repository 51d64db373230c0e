// Reports the field's text whenever it changes, and once when the page is ready.
const ipc = window.__ostrel_ipc;
const field = document.getElementById('field');
field.addEventListener('input', () => ipc.invoke('report', { typed: field.value }));
await ipc.invoke('report', { ready: true });
