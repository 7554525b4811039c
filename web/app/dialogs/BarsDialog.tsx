"use client";

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { QuotaWindow } from "../bridge/records";
import { quotaLeftPercent } from "../quota/quotaLevel";
import { formatResetsIn } from "../quota/resetTime";
import { FormDialog, type ConnectionDialogProps } from "./FormDialog";
import { hiddenToSave, toggleHidden } from "./barsChoice";
import { OptionList, OptionRow } from "./OptionRow";
import { useSaving } from "./useDialogTask";

export function BarsDialog({
  connection,
  onOpenChange,
  onSubmit,
}: ConnectionDialogProps<[hiddenKeys: string[]]>) {
  const { t } = useTranslation();
  const [hidden, setHidden] = useState<string[]>([]);
  const [saving, runSave] = useSaving(connection, onOpenChange);
  useEffect(() => setHidden(connection?.hiddenWindows ?? []), [connection]);

  const describe = (window: QuotaWindow) => {
    if (window.unlimited) return t("Quota.Unlimited");
    const left = t("Bars.Left", { percent: quotaLeftPercent(window.usedPercent) });
    const resets = formatResetsIn(t, window.resetsAt);
    return resets ? `${left} · ${resets}` : left;
  };

  const save = () => {
    if (connection) void runSave(() => onSubmit(connection.id, hiddenToSave(hidden, connection.windows)));
  };

  return (
    <FormDialog
      connection={connection}
      title={t("Bars.Title")}
      saving={saving}
      onOpenChange={onOpenChange}
      onSubmit={save}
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
