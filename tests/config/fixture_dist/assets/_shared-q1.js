export function a(n){return n.length}
