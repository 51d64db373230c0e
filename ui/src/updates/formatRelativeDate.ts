const DAY_MS = 1000 * 60 * 60 * 24;

function utcMidnight(d: Date): number {
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate());
}

export function formatRelativeDate(text: string | null, now: Date = new Date()): string {
  const when = new Date(text as string);
  const days = Math.floor((utcMidnight(now) - utcMidnight(when)) / DAY_MS);
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days >= 2 && days <= 7) return `${days} days ago`;
  const locale = document.documentElement.lang || "en-US";
  return when.toLocaleDateString(locale, { month: "short", day: "numeric", year: "numeric" });
}
