import { Accordion } from "@mantine/core";
import { CircleArrowDown, CircleArrowRight, CircleArrowUp } from "lucide-react";
import { buttonIconStroke } from "../theme/theme";
import { useAppContext } from "../tools/AppContext";
import { ActionButton } from "../tools/ActionButton";
import { ToolRow } from "../tools/ToolCard";
import { updateTool } from "../tools/toolActions";
import { latestRelease } from "../tools/updateRule";
import { ReleaseTimeline } from "./ReleaseTimeline";
import { qualifies } from "./updateCard";

export interface UpdateCardProps {
  name: string;
  icon: string;
  prefix: string;
  open: boolean;
  onToggle: () => void;
}

export function UpdateCard({ name, icon, prefix, open, onToggle }: UpdateCardProps) {
  const { toolStates, hasUpdates, releases, updateToolState, busyTools, runToolAction } = useAppContext();
  const state = toolStates[prefix];
  if (!qualifies(prefix, state)) return null;
  const flagged = hasUpdates[prefix] ?? false;
  const latest = latestRelease(releases[prefix])?.version;

  const update = () => {
    if (latest === undefined) return;
    void runToolAction(name, () => updateTool({ name, prefix }, latest, updateToolState));
  };

  const Arrow = open ? CircleArrowUp : CircleArrowDown;
  return (
    <Accordion.Item value={name} className="tool-card" data-tool={name}>
      <ToolRow icon={icon} name={name} status={flagged ? "Update available" : "Up to date"}>
        {/* It moves to the row's end when the update button goes; a click meant for that button
            then lands on it and is ignored. */}
        <ActionButton
          onClick={onToggle}
          changeKey={flagged}
          icon={<Arrow size={20} strokeWidth={buttonIconStroke} data-icon={open ? "circle-arrow-up" : "circle-arrow-down"} />}
        >
          Changelog
        </ActionButton>
        {flagged && (
          <ActionButton
            onClick={update}
            busy={busyTools.has(name)}
            changeKey={latest}
            icon={<CircleArrowRight size={20} strokeWidth={buttonIconStroke} />}
          >
            {`Update to ${latest ?? state!.installed}`}
          </ActionButton>
        )}
      </ToolRow>
      <Accordion.Panel>{open && <ReleaseTimeline prefix={prefix} installed={state!.installed} />}</Accordion.Panel>
    </Accordion.Item>
  );
}
