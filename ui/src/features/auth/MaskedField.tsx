import { useState } from 'react';
import { Eye, EyeOff } from 'lucide-react';
import { IconButton } from '../../components/Button';

/** A secret text field: masked until the eye toggle reveals it. */
export function MaskedField({ value, onChange, label, placeholder }: { value: string; onChange: (v: string) => void; label: string; placeholder?: string }) {
  const [shown, setShown] = useState(false);
  return (
    <span className="masked-field">
      <input
        className="kv-input"
        type={shown ? 'text' : 'password'}
        aria-label={label}
        placeholder={placeholder}
        value={value}
        autoComplete="off"
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
      />
      <IconButton size="sm" label={shown ? 'Hide value' : 'Show value'} icon={shown ? <EyeOff size={14} /> : <Eye size={14} />} onClick={() => setShown((s) => !s)} />
    </span>
  );
}
