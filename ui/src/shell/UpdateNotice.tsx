import { Text } from "@mantine/core";
import { LinkButton } from "./LinkButton";

export function UpdateNotice({ onInstall, className }: { onInstall: () => void; className?: string }) {
  return (
    <Text className={`mono update-notice ${className ?? ""}`} ta="left" c="ember.6" style={{ fontSize: 10 }}>
      A new version is available,{" "}
      <LinkButton onClick={onInstall} style={{ fontSize: 10, color: "var(--accent)" }}>
        restart
      </LinkButton>{" "}
      to update.
    </Text>
  );
}
