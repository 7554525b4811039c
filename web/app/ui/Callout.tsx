import clsx from "clsx";
import type { HTMLAttributes, ReactNode } from "react";
import styles from "./Callout.module.css";

export type CalloutProps = Omit<HTMLAttributes<HTMLDivElement>, "title"> & {
  variant?: "success" | "danger" | "warning" | "primary" | "sub";
  icon?: ReactNode;
  title?: ReactNode;
};

export function Callout({ variant = "success", icon, title, className, children, ...props }: CalloutProps) {
  return (
    <div {...props} data-variant={variant} className={clsx(styles.callout, className)}>
      {icon ? <span className={styles.icon}>{icon}</span> : null}
      <div className={styles.content}>
        {title ? <div className={styles.title}>{title}</div> : null}
        {children ? <div className={styles.text}>{children}</div> : null}
      </div>
    </div>
  );
}
