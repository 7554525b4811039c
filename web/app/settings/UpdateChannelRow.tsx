"use client";

import { useTranslation } from "react-i18next";
import type { UpdateChannel } from "../bridge/records";
import { useUpdater } from "../updates/UpdateProvider";
import { SettingRow } from "./SettingRow";
import { SettingSelect } from "./SettingSelect";

const CHANNELS: readonly { value: UpdateChannel; key: string }[] = [
  { value: "stable", key: "Settings.Updates.Channels.Stable" },
  { value: "nightly", key: "Settings.Updates.Channels.Nightly" },
];

// A new channel forgets the update found on the old one, so the feed is asked again.
export function UpdateChannelRow({
  channel,
  busy,
  onChange,
}: {
  channel: UpdateChannel;
  busy: boolean;
  onChange: (channel: UpdateChannel) => Promise<boolean>;
}) {
  const { t } = useTranslation();
  const { enabled, recheck } = useUpdater();
  const choose = async (value: string) => {
    const next = CHANNELS.find((option) => option.value === value)?.value;
    if (!next || next === channel) return;
    if (await onChange(next)) await recheck();
  };
  const shown = CHANNELS.find((option) => option.value === channel);
  return (
    <SettingRow title={t("Settings.Updates.Channel")} subtitle={t("Settings.Updates.ChannelDescription")}>
      <SettingSelect
        label={t("Settings.Updates.Channel")}
        value={channel}
        shown={shown ? t(shown.key) : channel}
        groups={[{ options: CHANNELS.map((option) => ({ value: option.value, content: t(option.key) })) }]}
        disabled={busy || !enabled}
        onChange={(value) => void choose(value)}
      />
    </SettingRow>
  );
}
