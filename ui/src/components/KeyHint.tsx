/** Keys as keyboard caps: "Ctrl Enter" or "Ctrl+Enter" shows two caps. */
export function KeyHint({ keys }: { keys: string }) {
  const parts = keys.split(/[ +](?=.)/).filter(Boolean);
  return (
    <span className="key-hint">
      {parts.map((k, i) => (
        <kbd key={i} className="key-cap">
          {k}
        </kbd>
      ))}
    </span>
  );
}
