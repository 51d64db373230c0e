import { useState } from "react";
import { Accordion, Loader, ScrollArea } from "@mantine/core";
import { Frown } from "lucide-react";
import { buttonIconStroke } from "../theme/theme";
import { useAppContext } from "../tools/AppContext";
import { MessageView } from "../tools/MessageView";
import { UpdateCard } from "./UpdateCard";

export function UpdatesPanel() {
  const { tools, toolsLoading, refreshing, toolsError, toolStates } = useAppContext();
  const [openName, setOpenName] = useState<string | null>(null);
  const listed = tools.filter((t) => t.prefix !== "");
  const statesLoading = listed.some((t) => toolStates[t.prefix]?.loading === true);
  if ((toolsLoading || statesLoading) && !refreshing)
    return <MessageView above={<Loader size="xs" />}>Loading updates...</MessageView>;
  if (toolsError)
    return <MessageView>{"Error loading updates.\nPlease try refreshing or restarting the app."}</MessageView>;
  const anyInstalled = listed.some((t) => {
    const v = toolStates[t.prefix]?.installed;
    return v !== null && v !== undefined && v !== "";
  });
  if (!anyInstalled)
    return (
      <MessageView above={<Frown size={28} strokeWidth={buttonIconStroke} color="var(--mantine-color-ember-6)" />}>
        {"No tools installed.\nWhat are you waiting for?"}
      </MessageView>
    );
  return (
    <ScrollArea h={334} mb={-1}>
      <Accordion chevron={null} value={openName} onChange={setOpenName} variant="unstyled">
        {tools.map((t) => (
          <UpdateCard
            key={t.name}
            name={t.name}
            icon={t.icon}
            prefix={t.prefix}
            open={openName === t.name}
            onToggle={() => setOpenName(openName === t.name ? null : t.name)}
          />
        ))}
      </Accordion>
    </ScrollArea>
  );
}
