import { Loader, ScrollArea } from "@mantine/core";
import { useAppContext } from "./AppContext";
import { MessageView } from "./MessageView";
import { ToolCard } from "./ToolCard";

export function ToolsPanel() {
  const { tools, toolsLoading, refreshing, toolsError } = useAppContext();
  if (toolsLoading && !refreshing) return <MessageView above={<Loader size="xs" />}>Loading tools...</MessageView>;
  if (toolsError) return <MessageView>{"Error loading tools.\nPlease try refreshing or restarting the app."}</MessageView>;
  if (tools.length === 0) return <MessageView>No tools found.</MessageView>;
  return (
    <ScrollArea h={334} mb={-1}>
      {tools.map((t) => (
        <ToolCard key={t.name} {...t} />
      ))}
    </ScrollArea>
  );
}
