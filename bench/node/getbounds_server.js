// Reference server for bench/ws_throughput: answers getBounds the way a panel developer would
// write it with the ws package, and echoes everything else. Prints its port once listening.
'use strict';
const { WebSocketServer } = require('ws');

function pointsBounds(data) {
  const empty = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };
  const list = data !== null && typeof data === 'object' && !Array.isArray(data) ? data.points : undefined;
  if (!Array.isArray(list)) return empty;
  for (const p of list) {
    if (!Array.isArray(p) || p.length !== 2 || typeof p[0] !== 'number' || typeof p[1] !== 'number') {
      return empty;
    }
  }
  const b = { ...empty };
  for (const [x, y] of list) {
    b.left = Math.min(b.left, x);
    b.right = Math.max(b.right, x);
    b.top = Math.min(b.top, y);
    b.bottom = Math.max(b.bottom, y);
  }
  return b;
}

const wss = new WebSocketServer({ host: '127.0.0.1', port: Number(process.argv[2] || 0) });
wss.on('listening', () => console.log(wss.address().port));
wss.on('connection', (ws) => {
  ws.on('message', (message, isBinary) => {
    if (isBinary) return;
    const text = message.toString();
    let req;
    try {
      req = JSON.parse(text);
    } catch {
      ws.send(text);
      return;
    }
    if (req && req.prefix === 'TESSL' && req.type === 'getBounds' && req.data != null) {
      const b = pointsBounds(req.data);
      const reply = {
        bounds: { bottom: b.bottom, left: b.left, right: b.right, top: b.top },
        prefix: req.prefix,
      };
      if (req.data !== null && typeof req.data === 'object' && 'requestId' in req.data) {
        reply.requestId = req.data.requestId;
      }
      reply.type = req.type;
      ws.send(JSON.stringify(reply));
      return;
    }
    ws.send(text);
  });
});
