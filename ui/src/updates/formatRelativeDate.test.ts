import { describe, expect, it } from "vitest";
import { formatRelativeDate } from "./formatRelativeDate";

const now = new Date("2025-03-13T00:30:00Z");

describe("formatRelativeDate counts UTC calendar days", () => {
  it.each([
    ["2025-03-13T00:00:00Z", "Today"],
    ["2025-03-13T23:59:59Z", "Today"],
    // Thirty-one minutes earlier, but on the previous UTC day.
    ["2025-03-12T23:59:00Z", "Yesterday"],
    ["2025-03-12T00:00:00Z", "Yesterday"],
    ["2025-03-11", "2 days ago"],
    ["2025-03-06T12:00:00Z", "7 days ago"],
  ])("%s -> %s", (date, text) => expect(formatRelativeDate(date, now)).toBe(text));

  it.each([
    ["2025-03-05T12:00:00Z", "Mar 5, 2025"],
    ["2025-03-14T12:00:00Z", "Mar 14, 2025"],
  ])("%s, eight days back or in the future, shows the date", (date, text) =>
    expect(formatRelativeDate(date, now)).toBe(text),
  );

  it("takes a missing date as the start of 1970", () => {
    expect(formatRelativeDate(null, now)).toMatch(/19(69|70)/);
  });
});
