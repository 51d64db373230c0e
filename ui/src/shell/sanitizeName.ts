/** Keeps letters of any script, the space, the apostrophe and the hyphen-minus. */
export function sanitizeName(text: string): string {
  return text.replace(/[^\p{L} '-]/gu, "");
}
