"use client";

import { useTranslation } from "react-i18next";
import type { DashboardState, Provider } from "../bridge/records";
import { ProviderCard } from "./ProviderCard";
import { orderedProviders, providerCounts } from "./providerCounts";
import { SettingGroup } from "./SettingGroup";
import styles from "./SettingsView.module.css";

export function ProvidersSection({
  state,
  onOpenProvider,
}: {
  state: DashboardState;
  onOpenProvider: (provider: Provider) => void;
}) {
  const { t } = useTranslation();
  return (
    <SettingGroup title={t("Nav.Providers")} plain>
      <div className={styles.providerGrid}>
        {orderedProviders(state).map((provider) => (
          <ProviderCard
            key={provider}
            provider={provider}
            counts={providerCounts(state, provider)}
            onOpen={onOpenProvider}
          />
        ))}
      </div>
    </SettingGroup>
  );
}
