import { describe, expect, it } from "vitest";
import { canSubmitLoyalty, submitLoyalty, type LoyaltyValues } from "./loyaltyRules";

const filled: LoyaltyValues = { orderNumber: 1001, orderName: "Ada", email: "a@b", permission: true };

describe("loyalty submit rule", () => {
  it.each<[string, Partial<LoyaltyValues>, boolean]>([
    ["all filled", {}, true],
    ["order number empty", { orderNumber: "" }, false],
    ["order number zero", { orderNumber: 0 }, true],
    ["order name blanks", { orderName: "   " }, false],
    ["e-mail with a blank", { email: "a @b" }, false],
    ["e-mail without at sign", { email: "ab" }, false],
    ["e-mail with two at signs", { email: "a@b@c" }, true],
    ["e-mail with trailing blank", { email: "a@b " }, false],
    ["permission not ticked", { permission: false }, false],
  ])("%s", (_, change, out) => expect(canSubmitLoyalty({ ...filled, ...change })).toBe(out));
});

describe("loyalty outcomes", () => {
  const resolved = (error: string | null) => async () => ({ data: null, error });
  const rejected = (text: string) => async () => {
    throw text;
  };
  it.each([
    ["success", resolved(null), { kind: "success" }],
    ["not found", resolved("NOT_FOUND"), { kind: "message", message: "No matching order found." }],
    ["already redeemed", resolved("ALREADY_REDEEMED"), { kind: "message", message: "This order has already been redeemed." }],
    ["server error", resolved("SERVER_ERROR"), { kind: "message", message: "Server error. Please contact support." }],
    ["empty code", resolved(""), { kind: "message", message: "Server error. Please contact support." }],
    ["unknown code", resolved("toString"), { kind: "message", message: "Server error. Please contact support." }],
    ["rate limited", rejected("RATE_LIMITED"), { kind: "rateLimited" }],
    ["unauthorized", rejected("UNAUTHORIZED"), { kind: "message", message: "Server error. Please contact support." }],
    ["transport", rejected("error sending request"), { kind: "message", message: "Server error. Please contact support." }],
  ])("%s", async (_, call, outcome) => expect(await submitLoyalty(filled, call)).toEqual(outcome));

  it("sends the order number as text and the other values untrimmed", async () => {
    let sent: unknown;
    await submitLoyalty({ ...filled, orderName: " Ada ", email: "a@b" }, async (r) => {
      sent = r;
      return { data: null, error: null };
    });
    expect(sent).toEqual({ orderNumber: "1001", orderName: " Ada ", email: "a@b" });
  });
});
