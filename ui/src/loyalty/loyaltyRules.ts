export interface LoyaltyValues {
  orderNumber: number | string;
  orderName: string;
  email: string;
  permission: boolean;
}

export const initialLoyaltyValues: LoyaltyValues = {
  orderNumber: "",
  orderName: "",
  email: "",
  permission: false,
};

export const SERVER_ERROR_MESSAGE = "Server error. Please contact support.";
export const SUCCESS_MESSAGE = "Loyalty confirmed! We've emailed you a code.";
export const RATE_LIMIT_MESSAGE = "Too many attempts. Please try again later.";

const codeMessages: Record<string, string> = {
  NOT_FOUND: "No matching order found.",
  ALREADY_REDEEMED: "This order has already been redeemed.",
  SERVER_ERROR: SERVER_ERROR_MESSAGE,
};

export function messageForCode(code: string): string {
  return Object.hasOwn(codeMessages, code) ? codeMessages[code] : SERVER_ERROR_MESSAGE;
}

export function canSubmitLoyalty(v: LoyaltyValues): boolean {
  return (
    String(v.orderNumber).trim() !== "" &&
    v.orderName.trim() !== "" &&
    /^\S+@\S+$/.test(v.email) &&
    v.permission
  );
}

export type LoyaltyOutcome =
  | { kind: "success" }
  | { kind: "message"; message: string }
  | { kind: "rateLimited" };

/** Runs one submission and says how it ended. */
export async function submitLoyalty(
  values: LoyaltyValues,
  call: (request: { orderNumber: string; orderName: string; email: string }) => Promise<{
    data: unknown;
    error: string | null;
  }>,
): Promise<LoyaltyOutcome> {
  try {
    const answer = await call({
      orderNumber: String(values.orderNumber),
      orderName: values.orderName,
      email: values.email,
    });
    if (answer.error === null || answer.error === undefined) return { kind: "success" };
    return { kind: "message", message: messageForCode(answer.error) };
  } catch (e) {
    if (e === "RATE_LIMITED") return { kind: "rateLimited" };
    return { kind: "message", message: SERVER_ERROR_MESSAGE };
  }
}
