import { Accordion, Button } from "@mantine/core";
import { CircleArrowDown, CircleArrowRight, CircleArrowUp } from "lucide-react";
import { invoke } from "../native";
import { notify } from "../theme/toast";
import { buttonIconStroke } from "../theme/theme";
import { useAppContext } from "../tools/AppContext";
import { ToolRow } from "../tools/ToolCard";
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
  const { toolStates, hasUpdates, releases, updateToolState } = useAppContext();
  const state = toolStates[prefix];
  if (!qualifies(prefix, state)) return null;
  const flagged = hasUpdates[prefix] ?? false;
  const latest = latestRelease(releases[prefix])?.version;

  const update = async () => {
    if (latest === undefined) return;
    try {
      await invoke("install_from_server_command", { request: { prefix } });
    } catch (e) {
      notify.error(`Failed to install ${name}\n${String(e)}`);
      return;
    }
    notify.success(`${name} updated to v${latest}.`);
    updateToolState(prefix, { installed: latest });
  };

  const Arrow = open ? CircleArrowUp : CircleArrowDown;
  return (
    <Accordion.Item value={name} className="tool-card" data-tool={name}>
      <ToolRow icon={icon} name={name} status={flagged ? "Update available" : "Up to date"}>
        <Button
          onClick={onToggle}
          style={{ flex: "none" }}
          rightSection={<Arrow size={20} strokeWidth={buttonIconStroke} data-icon={open ? "circle-arrow-up" : "circle-arrow-down"} />}
        >
          Changelog
        </Button>
        {/* Kept in place while hidden, so "Changelog" stays where it is once the update is in. */}
        <Button
          onClick={() => void update()}
          style={{ flex: "none", visibility: flagged ? "visible" : "hidden" }}
          aria-hidden={!flagged}
          tabIndex={flagged ? 0 : -1}
          rightSection={<CircleArrowRight size={20} strokeWidth={buttonIconStroke} />}
        >
          {`Update to ${latest ?? state!.installed}`}
        </Button>
      </ToolRow>
      <Accordion.Panel>{open && <ReleaseTimeline prefix={prefix} installed={state!.installed} />}</Accordion.Panel>
    </Accordion.Item>
  );
}
