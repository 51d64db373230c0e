// Reference server for bench/ws_throughput: answers getBounds the way a panel developer would
// write it with the ws package, and echoes everything else. Prints its port once listening.
'use strict';
const { WebSocketServer } = require('ws');
const { pointsBounds } = require('./points_bounds');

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
