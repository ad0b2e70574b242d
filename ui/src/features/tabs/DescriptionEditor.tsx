import { MarkdownEditor } from '../docs';

// The description field of the folder and collection pages: the Markdown description editor.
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
      <MarkdownEditor value={value} onChange={onChange} placeholder={placeholder} label={label} />
    </div>
  );
}
