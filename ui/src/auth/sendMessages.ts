import type { ApiResult } from "./authClient";

// Said at the e-mail step when no code went out: what went wrong and what to do.
export const UNKNOWN_ADDRESS = "No purchase is linked to this email. Try the address you bought with. ";
export const SERVER_UNREACHABLE = "Couldn't reach the server. Check your connection and try again. ";
export const SEND_FAILED = "The server couldn't send a code. Please try again in a minute. ";

/** The message for a send's answer, or null when the code went out. */
export function sendFailureMessage(answer: ApiResult<{ success?: boolean }>): string | null {
  if (answer.error) {
    const { status } = answer.error;
    return status === 429 || status >= 500 ? SEND_FAILED : UNKNOWN_ADDRESS;
  }
  if (answer.data?.success === true) return null;
  return answer.data?.success === false ? UNKNOWN_ADDRESS : SEND_FAILED;
}
