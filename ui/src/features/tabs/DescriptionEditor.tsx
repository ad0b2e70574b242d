// The description field of the folder and collection pages. A plain text area until the Markdown
// editor exists; the text is Markdown either way.
export function DescriptionEditor({
  value,
  onChange,
  placeholder,
  label,
}: {
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
  label: string;
}) {
  return (
    <div className="description-editor">
      <textarea className="description-input" aria-label={label} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      <p className="description-note">Markdown preview is not built yet; the text is kept as written.</p>
    </div>
  );
}
