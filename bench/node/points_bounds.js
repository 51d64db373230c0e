// The bounds of a request's `points` list, as both reference scripts read it: a list that is
// missing or holds anything but [x, y] number pairs gives the empty (infinite) bounds.
'use strict';

function pointsBounds(value) {
  const empty = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };
  const list = value !== null && typeof value === 'object' && !Array.isArray(value) ? value.points : undefined;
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

module.exports = { pointsBounds };
