// Secrets shown in documentation: enough to recognise which one it is, never the whole value.
const SHORT = '••••';
const LONG = '••••••••';

export function maskSecret(value: string | null | undefined): string {
  const v = value ?? '';
  if (v === '') return '';
  if (v.length <= 4) return SHORT;
  return v.slice(0, 4) + LONG;
}
