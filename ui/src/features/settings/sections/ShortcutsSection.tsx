import { useMemo, useState } from 'react';
import { SHORTCUTS, SHORTCUT_CATEGORIES, isMacPlatform } from '../../shortcuts';
import { ChoiceGroup } from '../SettingRow';
import { filterShortcuts } from '../shortcutSearch';

type Platform = 'mac' | 'other';

export function ShortcutsSection() {
  const [query, setQuery] = useState('');
  const [platform, setPlatform] = useState<Platform>(() => (isMacPlatform() ? 'mac' : 'other'));
  const matching = useMemo(() => filterShortcuts(SHORTCUTS, query), [query]);
  return (
    <>
      <div className="shortcuts-toolbar">
        <input
          className="settings-input shortcuts-search"
          type="search"
          aria-label="Search shortcuts"
          placeholder="Search shortcuts…"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
        <ChoiceGroup<Platform>
          label="Platform"
          choices={[
            { value: 'mac', label: 'macOS' },
            { value: 'other', label: 'Windows / Linux' },
          ]}
          value={platform}
          onChange={setPlatform}
        />
      </div>
      {matching.length === 0 ? (
        <p className="settings-empty">No shortcuts match your search.</p>
      ) : (
        SHORTCUT_CATEGORIES.map((category) => {
          const rows = matching.filter((s) => s.category === category);
          if (rows.length === 0) return null;
          return (
            <section key={category} className="shortcuts-group" aria-label={category}>
              <h3 className="settings-subtitle">{category}</h3>
              <ul className="shortcuts-list">
                {rows.map((s) => (
                  <li key={s.id} className="shortcuts-row">
                    <div className="shortcuts-text">
                      <span className="shortcuts-label">{s.label}</span>
                      <span className="shortcuts-description">{s.description}</span>
                    </div>
                    <kbd className="shortcuts-keys">{platform === 'mac' ? s.mac : s.other}</kbd>
                  </li>
                ))}
              </ul>
            </section>
          );
        })
      )}
    </>
  );
}
