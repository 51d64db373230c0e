/** Two letters for the avatar: the first two characters of one word, else the initials of two. */
export function initials(name: string): string {
  if (!name.includes(" ")) return [...name].slice(0, 2).join("").toUpperCase();
  const words = name.split(" ").filter((w) => w !== "");
  return words
    .slice(0, 2)
    .map((w) => [...w][0])
    .join("")
    .toUpperCase();
}
