import { useState, type ComponentType } from 'react';
import { Dialog } from '../../components/Dialog';
import { useAppDispatch } from '../../store/hooks';
import { closeModal } from '../../store/slices/modalsSlice';
import { GeneralSection } from './sections/GeneralSection';
import { ThemesSection } from './sections/ThemesSection';
import { DataSection } from './sections/DataSection';
import { GitSyncSection } from './sections/GitSyncSection';
import { CertificatesSection } from './sections/CertificatesSection';
import { LoggingSection } from './sections/LoggingSection';
import { ShortcutsSection } from './sections/ShortcutsSection';
import { AboutSection } from './sections/AboutSection';
import './settings.css';

export type SettingsSectionId = 'general' | 'themes' | 'data' | 'git' | 'certificates' | 'logging' | 'shortcuts' | 'about';

interface SectionDef {
  id: SettingsSectionId;
  label: string;
  title: string | null;
  Body: ComponentType<{ websiteUrl?: string }>;
}

export const SETTINGS_SECTIONS: readonly SectionDef[] = [
  { id: 'general', label: 'General', title: 'General Settings', Body: GeneralSection },
  { id: 'themes', label: 'Themes', title: 'Themes', Body: ThemesSection },
  { id: 'data', label: 'Data', title: 'Data', Body: DataSection },
  { id: 'git', label: 'Git Sync', title: 'Git Sync', Body: GitSyncSection },
  { id: 'certificates', label: 'Certificates', title: 'Certificates', Body: CertificatesSection },
  { id: 'logging', label: 'Logging', title: 'Logging', Body: LoggingSection },
  { id: 'shortcuts', label: 'Shortcuts', title: 'Keyboard Shortcuts', Body: ShortcutsSection },
  { id: 'about', label: 'About', title: null, Body: AboutSection },
];

/** The settings dialog: sections on the left, the chosen one on the right; every control writes at once. */
export default function SettingsModal({ websiteUrl, initialSection = 'general' }: { websiteUrl?: string; initialSection?: SettingsSectionId }) {
  const dispatch = useAppDispatch();
  const [sectionId, setSectionId] = useState<SettingsSectionId>(initialSection);
  const section = SETTINGS_SECTIONS.find((s) => s.id === sectionId) ?? SETTINGS_SECTIONS[0]!;
  const Body = section.Body;
  return (
    <Dialog
      open
      onClose={() => dispatch(closeModal('settings'))}
      ariaLabel="Settings"
      closeLabel="Close settings"
      width={880}
      className="settings-dialog"
    >
      <div className="settings-layout">
        <nav className="settings-nav" aria-label="Settings sections">
          <ul>
            {SETTINGS_SECTIONS.map((s) => (
              <li key={s.id}>
                <button
                  type="button"
                  className={['settings-nav-item', s.id === sectionId && 'settings-nav-item-active'].filter(Boolean).join(' ')}
                  aria-current={s.id === sectionId ? 'page' : undefined}
                  data-autofocus={s.id === sectionId || undefined}
                  onClick={() => setSectionId(s.id)}
                >
                  {s.label}
                </button>
              </li>
            ))}
          </ul>
        </nav>
        <div className="settings-content" data-section={section.id}>
          {section.title && <h2 className="settings-title">{section.title}</h2>}
          <Body websiteUrl={websiteUrl} />
        </div>
      </div>
    </Dialog>
  );
}
