import type { ReactNode } from "react";
import { Center, Stack, Text } from "@mantine/core";

export function MessageView({ children, above }: { children: ReactNode; above?: ReactNode }) {
  return (
    <Center h={334} className="message-view">
      <Stack align="center" gap={8}>
        {above}
        <Text size="sm" ta="center" className="mono" style={{ whiteSpace: "pre-line", opacity: 0.6 }}>
          {children}
        </Text>
      </Stack>
    </Center>
  );
}
