import type { ReactNode } from "react";
import styles from "./SettingRow.module.css";

// One setting: its title and explanation on the left, its controls at the end.
export function SettingRow({
  title,
  subtitle,
  children,
}: {
  title: string;
  subtitle?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className={styles.row}>
      <div className={styles.text}>
        <span className={styles.title}>{title}</span>
        {subtitle ? <span className={styles.subText}>{subtitle}</span> : null}
      </div>
      {children ? <div className={styles.actions}>{children}</div> : null}
    </div>
  );
}
