import { useEffect, useState, type FormEvent } from 'react';
import { Dialog } from '../../components/Dialog';
import { Button } from '../../components/Button';
import { notify } from '../../components/toast';
import type { Collection } from '../../model/types';
import { exportOpenApi } from './exportFiles';
import type { SpecFormat, SpecVersion } from './openapi';
import '../../components/smallDialogs.css';
import './importExport.css';

interface Props {
  collection: Collection;
  onClose: () => void;
}

const TYPES: { value: SpecVersion; label: string }[] = [
  { value: '3.1', label: 'OpenAPI 3.1' },
  { value: '3.0', label: 'OpenAPI 3.0' },
  { value: '2.0', label: 'OpenAPI 2.0' },
];

/** Asks for the name, type and format of a specification generated from a collection, then saves it. */
export function GenerateSpecDialog({ collection, onClose }: Props) {
  const [name, setName] = useState(collection.name || 'My API');
  const [version, setVersion] = useState<SpecVersion>('3.0');
  const [format, setFormat] = useState<SpecFormat>('yaml');
  const [busy, setBusy] = useState(false);
  useEffect(() => setName(collection.name || 'My API'), [collection.id, collection.name]);
  const title = `Generate Specification from ${collection.name || 'Untitled Collection'}`;
  const blank = name.trim() === '';

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (blank || busy) return;
    setBusy(true);
    const r = await exportOpenApi(collection, format, version, name.trim());
    setBusy(false);
    if (r.success) {
      notify.success(`Specification saved to ${r.filePath}`, 3000);
      onClose();
    } else if (!r.canceled) {
      notify.error(`Generation failed: ${r.error || 'Unknown error'}`, 5000);
    }
  };

  return (
    <Dialog open onClose={onClose} ariaLabel={title} title={title} closeLabel="Close" width={440}>
      <form className="spec-dialog" onSubmit={submit}>
        <label htmlFor="spec-name" className="field-label">
          Name this spec
        </label>
        <input
          id="spec-name"
          className="text-input"
          required
          data-autofocus
          value={name}
          placeholder="e.g. Payments API"
          onChange={(e) => setName(e.target.value)}
        />
        <label htmlFor="spec-type" className="field-label">
          Type
        </label>
        <p className="spec-help">Select the specification type</p>
        <select id="spec-type" className="text-input" value={version} onChange={(e) => setVersion(e.target.value as SpecVersion)}>
          {TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
        <label htmlFor="spec-format" className="field-label">
          Format
        </label>
        <p className="spec-help">Select file format of the generated specification</p>
        <select id="spec-format" className="text-input" value={format} onChange={(e) => setFormat(e.target.value as SpecFormat)}>
          <option value="yaml">YAML</option>
          <option value="json">JSON</option>
        </select>
        <div className="dialog-actions">
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" disabled={blank || busy}>
            {busy ? 'Generating…' : 'Generate specification'}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
