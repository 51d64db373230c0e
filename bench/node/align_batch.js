// Reference for bench/align_batch: a calculateDeltaForFrameBatch request read with JSON.parse,
// computed in a loop and written with JSON.stringify. Prints the median time of the rounds in
// milliseconds and the reply's length.
'use strict';
const fs = require('fs');
const { pointsBounds } = require('./points_bounds');

const num = (v) => (typeof v === 'number' ? v : 0);

function sourceBounds(s) {
  if (s !== null && typeof s === 'object' && !Array.isArray(s) &&
      'left' in s && 'right' in s && 'top' in s && 'bottom' in s) {
    return { left: num(s.left), right: num(s.right), top: num(s.top), bottom: num(s.bottom) };
  }
  return pointsBounds(s);
}

function deltaToFrame(mode, b, w, h, mx, my) {
  const cx = mx + (((w - b.right) - b.left) * 0.5);
  const cy = my + (((h - b.bottom) - b.top) * 0.5);
  switch (mode) {
    case 'alignLeft': return [mx - b.left, 0];
    case 'alignRight': return [mx + (w - b.right), 0];
    case 'alignHorizontally': return [cx, 0];
    case 'alignTop': return [0, my - b.top];
    case 'alignBottom': return [0, my + (h - b.bottom)];
    case 'alignVertically': return [0, cy];
    case 'alignCenter': return [cx, cy];
    default: return [0, 0];
  }
}

function handle(text) {
  const req = JSON.parse(text);
  const data = req.data;
  if (!('requestId' in data)) return text;
  const mode = typeof data.key === 'string' ? data.key : '';
  const w = num(data.frameWidth);
  const h = num(data.frameHeight);
  const results = [];
  if (Array.isArray(data.requests)) {
    for (const e of data.requests) {
      const o = e !== null && typeof e === 'object' ? e : {};
      const b = sourceBounds(o.points);
      const d = deltaToFrame(mode, b, w, h, num(o.frameMarginX), num(o.frameMarginY));
      results.push({ delta: d, layerIndex: 'layerIndex' in o ? o.layerIndex : null });
    }
  }
  return JSON.stringify({ requestId: data.requestId, results, type: req.type });
}

const text = fs.readFileSync(process.argv[2], 'utf8');
const rounds = Number(process.argv[3] || 5);
const times = [];
let out = '';
for (let i = 0; i < rounds; i++) {
  const start = process.hrtime.bigint();
  out = handle(text);
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
const mid = times.length >> 1;
const median = times.length % 2 ? times[mid] : (times[mid - 1] + times[mid]) / 2;
console.log(`${median} ${out.length}`);
