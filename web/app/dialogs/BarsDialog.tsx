"use client";

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ProviderConnection, QuotaWindow } from "../bridge/records";
import { connectionTitle } from "../dashboard/connections";
import { quotaLeftPercent } from "../quota/quotaLevel";
import { formatCountdown } from "../quota/resetTime";
import { FormDialog } from "./FormDialog";
import { hiddenToSave, toggleHidden } from "./barsChoice";
import { OptionList, OptionRow } from "./OptionRow";

export function BarsDialog({
  connection,
  onOpenChange,
  onSubmit,
}: {
  connection: ProviderConnection | null;
  onOpenChange: (open: boolean) => void;
  onSubmit: (connectionId: string, hiddenKeys: string[]) => Promise<boolean>;
}) {
  const { t } = useTranslation();
  const [hidden, setHidden] = useState<string[]>([]);
  const [saving, setSaving] = useState(false);
  useEffect(() => setHidden(connection?.hiddenWindows ?? []), [connection]);

  const describe = (window: QuotaWindow) => {
    if (window.unlimited) return t("Quota.Unlimited");
    const left = t("Bars.Left", { percent: quotaLeftPercent(window.usedPercent) });
    const countdown = formatCountdown(t, window.resetsAt);
    return countdown ? `${left} · ${t("Bars.Resets", { time: countdown })}` : left;
  };

  const save = async () => {
    if (!connection) return;
    setSaving(true);
    const saved = await onSubmit(connection.id, hiddenToSave(hidden, connection.windows));
    setSaving(false);
    if (saved) onOpenChange(false);
  };

  return (
    <FormDialog
      open={connection !== null}
      title={t("Bars.Title")}
      description={connection ? connectionTitle(connection) : undefined}
      saving={saving}
      onOpenChange={onOpenChange}
      onSubmit={() => void save()}
    >
      <OptionList>
        {(connection?.windows ?? []).map((window) => {
          const shown = !hidden.includes(window.key);
          return (
            <OptionRow
              key={window.key}
              label={window.label}
              description={describe(window)}
              checked={shown}
              stateText={t(shown ? "Bars.Shown" : "Bars.Hidden")}
              onCheckedChange={(next) => setHidden((current) => toggleHidden(current, window.key, next))}
            />
          );
        })}
      </OptionList>
    </FormDialog>
  );
}
