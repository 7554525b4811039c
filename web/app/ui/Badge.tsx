import clsx from "clsx";
import type { ElementType, HTMLAttributes } from "react";
import styles from "./Badge.module.css";

const TONES = [
  "outline", "primary", "success", "warning", "danger",
  "literalGray", "literalBrown", "literalOrange", "literalYellow", "literalGreen",
  "literalBlue", "literalPurple", "literalPink", "literalRed",
] as const;

export type BadgeVariant = (typeof TONES)[number];

export type BadgeProps = HTMLAttributes<HTMLElement> & { variant?: BadgeVariant | string; as?: ElementType };

export function Badge({ variant = "outline", as: Element = "div", className, ...props }: BadgeProps) {
  // An unknown variant gets no tone class.
  const tone = (TONES as readonly string[]).includes(variant) ? styles[variant] : undefined;
  return <Element {...props} className={clsx(styles.badge, tone, className)} />;
}
