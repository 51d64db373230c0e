import { Text, Timeline } from "@mantine/core";
import { Check, ClockFading, Loader, Star } from "lucide-react";
import { useAppContext } from "../tools/AppContext";
import { formatRelativeDate } from "./formatRelativeDate";
import { bulletIcon, installedIndex, itemTitle, notesText, type BulletIcon } from "./timeline";

const icons: Record<BulletIcon, typeof Star> = {
  star: Star,
  check: Check,
  "clock-fading": ClockFading,
  loader: Loader,
};

export function ReleaseTimeline({ prefix, installed }: { prefix: string; installed: string | null }) {
  const { releases } = useAppContext();
  const list = releases[prefix] ?? [];
  const at = installedIndex(list, installed);
  return (
    <Timeline active={at} px={20} pt={15} pb={5} className="release-timeline">
      {list.map((entry, i) => {
        const name = bulletIcon(entry, i, at, installed);
        const Icon = icons[name];
        return (
          <Timeline.Item
            key={entry.version}
            bullet={<Icon size={16} data-icon={name} />}
            lineVariant={i === 0 ? "solid" : "dashed"}
            title={
              <Text style={{ fontSize: 13, fontWeight: 500 }} className="mono timeline-title">
                {itemTitle(entry, installed)}
              </Text>
            }
          >
            <Text style={{ fontSize: 11, whiteSpace: "pre-line" }} className="mono">
              {notesText(entry.notes)}
            </Text>
            <Text mt={6} style={{ fontSize: 9, opacity: 0.6 }} className="mono">
              {formatRelativeDate(entry.releasedAt ?? null)}
            </Text>
          </Timeline.Item>
        );
      })}
    </Timeline>
  );
}
