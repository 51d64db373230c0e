import { openUrl } from "../native";
import { notify } from "../theme/toast";

export const LINK_FAILED_MESSAGE = "Couldn\u2019t open the link.";

/** Opens `url` in the default browser; when none opens it, says so and gives the address. */
export function openLink(url: string): Promise<void> {
  return openUrl(url).catch((e: unknown) => {
    notify.failure(LINK_FAILED_MESSAGE, `${url}\n${String(e)}`);
  });
}
