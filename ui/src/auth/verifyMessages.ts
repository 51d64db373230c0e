export const FAILED_TO_VERIFY = "Failed to verify code. ";

const messages: Record<string, string> = {
  OTP_EXPIRED: "Code expired. ",
  INVALID_OTP: "Invalid code. ",
  TOO_MANY_ATTEMPTS: "Sorry! Too many attempts. ",
};

export function verifyMessage(code: unknown): string {
  return typeof code === "string" && Object.hasOwn(messages, code) ? messages[code] : FAILED_TO_VERIFY;
}
