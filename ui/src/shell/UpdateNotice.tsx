import { Text } from "@mantine/core";

export function UpdateNotice({ onInstall, className }: { onInstall: () => void; className?: string }) {
  return (
    <Text className={`mono update-notice ${className ?? ""}`} ta="left" c="ember.6" style={{ fontSize: 10 }}>
      A new version is available,{" "}
      <a
        className="underlined-link"
        style={{ fontSize: 10, color: "var(--accent)" }}
        onClick={(e) => {
          e.preventDefault();
          onInstall();
        }}
      >
        restart
      </a>{" "}
      to update.
    </Text>
  );
}
