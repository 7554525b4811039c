import { Button as BaseButton } from "@base-ui/react/button";
import clsx from "clsx";
import type { ComponentProps } from "react";
import styles from "./Button.module.css";

export type ButtonVariant =
  | "primary"
  | "secondary"
  | "danger"
  | "naked"
  | "icon-primary"
  | "icon-secondary"
  | "icon-danger"
  | "icon-naked";

export type ButtonProps = Omit<ComponentProps<typeof BaseButton>, "className"> & {
  className?: string;
  variant?: ButtonVariant;
  size?: "sm" | "md" | "xl";
  isLoading?: boolean;
};

export function Button({
  variant = "primary",
  size = "md",
  isLoading = false,
  disabled,
  className,
  children,
  ...props
}: ButtonProps) {
  // While loading it stays focusable, so the keyboard does not lose its place.
  return (
    <BaseButton
      type="button"
      {...props}
      disabled={disabled || isLoading}
      focusableWhenDisabled={isLoading || props.focusableWhenDisabled}
      data-variant={variant}
      data-size={size}
      data-loading={isLoading ? "" : undefined}
      className={clsx(styles.button, className)}
    >
      <span className={styles.content}>{children}</span>
      {isLoading ? <span className={styles.ring} aria-hidden="true" /> : null}
    </BaseButton>
  );
}
