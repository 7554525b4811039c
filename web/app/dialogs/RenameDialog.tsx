"use client";

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ProviderConnection } from "../bridge/records";
import { accountLabel, providerName } from "../dashboard/connections";
import { Field } from "../ui/Field";
import { FormDialog } from "./FormDialog";

export function RenameDialog({
  connection,
  onOpenChange,
  onSubmit,
}: {
  connection: ProviderConnection | null;
  onOpenChange: (open: boolean) => void;
  onSubmit: (connectionId: string, label: string) => void;
}) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  useEffect(() => setText(connection?.customLabel ?? ""), [connection]);
  const ownName = connection
    ? connection.identity?.displayName || connection.identity?.providerUserId || connection.label
    : "";

  return (
    <FormDialog
      connection={connection}
      title={t("Rename.Title")}
      description={connection ? `${providerName(connection.provider)} · ${accountLabel(connection)}` : undefined}
      onOpenChange={onOpenChange}
      onSubmit={() => {
        if (connection) onSubmit(connection.id, text);
      }}
    >
      <Field.Root>
        <Field.Label>{t("Rename.Label")}</Field.Label>
        <Field.Control
          autoFocus
          autoComplete="off"
          value={text}
          placeholder={ownName}
          onChange={(event: React.ChangeEvent<HTMLInputElement>) => setText(event.target.value)}
        />
        <Field.Description>{t("Rename.Description")}</Field.Description>
      </Field.Root>
    </FormDialog>
  );
}
