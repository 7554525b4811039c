"use client";

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { FormDialog, type ConnectionDialogProps } from "./FormDialog";
import { OptionRow, OptionStatus } from "./OptionRow";
import { useSaving } from "./useDialogTask";

// Only these providers start a usage window with a small request.
const SUPPORTED = new Set(["claude", "codex"]);

export function AutoPingDialog({
  connection,
  onOpenChange,
  onSubmit,
}: ConnectionDialogProps<[enabled: boolean]>) {
  const { t, i18n } = useTranslation();
  const [enabled, setEnabled] = useState(false);
  const [saving, runSave] = useSaving(connection, onOpenChange);
  useEffect(() => setEnabled(connection?.autoPing.enabled ?? false), [connection]);
  const supported = connection !== null && SUPPORTED.has(connection.provider);
  const lastPing = connection?.autoPing.lastPingAt;

  return (
    <FormDialog
      connection={connection}
      description={null}
      title={t("AutoPing.Title")}
      saving={saving}
      onOpenChange={onOpenChange}
      onSubmit={() => {
        if (connection) void runSave(() => onSubmit(connection.id, supported ? enabled : connection.autoPing.enabled));
      }}
    >
      <OptionRow
        plain
        label={t("AutoPing.StartNextSession")}
        description={t(supported ? "AutoPing.SupportedDescription" : "AutoPing.UnsupportedDescription")}
        checked={supported && enabled}
        disabled={!supported}
        onCheckedChange={setEnabled}
      />
      {connection?.autoPing.lastError ? <OptionStatus tone="danger">{connection.autoPing.lastError}</OptionStatus> : null}
      {lastPing ? (
        <OptionStatus>
          {t("AutoPing.LastRequest", { date: new Date(lastPing).toLocaleString(i18n.language) })}
        </OptionStatus>
      ) : null}
    </FormDialog>
  );
}
