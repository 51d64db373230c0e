import { Group, Stack, Text, UnstyledButton } from "@mantine/core";
import { BookText, CircleArrowRight } from "lucide-react";
import { openLink } from "../shell/openLink";
import { buttonIconStroke } from "../theme/theme";
import { useAppContext } from "./AppContext";
import { ActionButton } from "./ActionButton";
import { chooseAction } from "./actionChoice";
import { docsUrl, storePageUrl } from "./slug";
import { installTool, uninstallTool } from "./toolActions";
import { ToolIcon } from "./ToolIcon";
import type { Tool } from "./types";

// Both lines stay on one line each, so the card keeps its height; a cut text ends in an ellipsis
// and shows whole as the element's title.
export function ToolRow({ icon, name, status, children }: { icon: string; name: string; status: string; children?: React.ReactNode }) {
  return (
    <Group h={66} p={15} gap={15} wrap="nowrap" align="flex-start">
      <ToolIcon name={icon} size={25} strokeWidth={1.5} />
      <Stack h={36} mt={2} justify="space-between" gap={0} miw={0} style={{ flex: 1 }}>
        <Text truncate="end" title={name} className="tool-name" style={{ fontSize: 18, lineHeight: 1 }}>
          {name}
        </Text>
        <Text truncate="end" title={status} className="mono tool-status" style={{ fontSize: 11, opacity: 0.6 }}>
          {status}
        </Text>
      </Stack>
      <Group gap={8} h="100%" wrap="nowrap" style={{ flex: "none" }}>
        {children}
      </Group>
    </Group>
  );
}

export function ToolCard(tool: Tool) {
  const { toolStates, updateToolState, busyTools, runToolAction } = useAppContext();
  const installed = tool.prefix === "" ? null : (toolStates[tool.prefix]?.installed ?? null);
  const action = chooseAction(tool.purchased, tool.price, installed);
  const run = () => {
    if (action.kind === "buy") void openLink(storePageUrl(tool.name));
    else if (action.kind === "install") void runToolAction(tool.name, () => installTool(tool, updateToolState));
    else void runToolAction(tool.name, () => uninstallTool(tool, updateToolState));
  };
  return (
    <div className="tool-card" data-tool={tool.name}>
      <ToolRow icon={tool.icon} name={tool.name} status={tool.description}>
        <ActionButton
          onClick={run}
          busy={busyTools.has(tool.name)}
          changeKey={action.kind}
          icon={<CircleArrowRight size={20} strokeWidth={buttonIconStroke} />}
        >
          {action.label}
        </ActionButton>
        <UnstyledButton
          className="docs-icon"
          aria-label={`${tool.name} documentation`}
          onClick={() => void openLink(docsUrl(tool.name))}
        >
          <BookText size={16} strokeWidth={1.25} />
        </UnstyledButton>
      </ToolRow>
    </div>
  );
}
