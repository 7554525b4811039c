"use client";

import { useTranslation } from "react-i18next";
import type { ProviderConnection } from "../bridge/records";
import { Badge } from "../ui/Badge";

type Look = { variant: "success" | "warning" | "danger"; key: string } | null;

function compactLook(status: string): Look {
  if (status === "ready") return null;
  if (status === "stale") return { variant: "warning", key: "Connection.Status.Stale" };
  if (status === "needs_login") return { variant: "warning", key: "Connection.Status.Login" };
  return { variant: "danger", key: "Connection.Status.Error" };
}

function fullLook(status: string): Look {
  if (status === "ready") return { variant: "success", key: "Connection.Status.Ready" };
  if (status === "needs_login") return { variant: "warning", key: "Connection.Status.SignInNeeded" };
  return compactLook(status);
}

function LookBadge({ look }: { look: Look }) {
  const { t } = useTranslation();
  return look ? <Badge variant={look.variant}>{t(look.key)}</Badge> : null;
}

// Cards and popover rows: nothing while all is well.
export function CompactStatusBadge({ connection }: { connection: ProviderConnection }) {
  return <LookBadge look={compactLook(connection.status)} />;
}

export function StatusBadge({ connection }: { connection: ProviderConnection }) {
  return <LookBadge look={fullLook(connection.status)} />;
}
