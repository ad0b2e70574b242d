import { useAppDispatch, useAppSelector } from '../../../store/hooks';
import { setSystemDarkTheme, setSystemLightTheme, setTheme } from '../../../store/slices/settingsSlice';
import { DARK_THEMES, LIGHT_THEMES, isKnownTheme, isLightTheme } from '../../../styles/themes/catalog';
import { ChoiceGroup, SettingRow } from '../SettingRow';
import { ThemeGrid } from '../ThemePreview';
import { appearanceModeOf, themeForMode, type AppearanceMode } from '../appearanceMode';
import type { RootState } from '../../../store/rootReducer';

const selectTheme = (s: RootState) => s.settings.theme;
const selectSystemLight = (s: RootState) => s.settings.systemLightTheme;
const selectSystemDark = (s: RootState) => s.settings.systemDarkTheme;

const MODES = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
  { value: 'system', label: 'System' },
] as const;

export function ThemesSection() {
  const theme = useAppSelector(selectTheme);
  const systemLight = useAppSelector(selectSystemLight);
  const systemDark = useAppSelector(selectSystemDark);
  const dispatch = useAppDispatch();
  const mode = appearanceModeOf(theme);
  const lightChoice = isKnownTheme(systemLight) && isLightTheme(systemLight) ? systemLight : 'light';
  const darkChoice = isKnownTheme(systemDark) && !isLightTheme(systemDark) ? systemDark : 'dark';
  return (
    <>
      <SettingRow title="Appearance">
        <ChoiceGroup<AppearanceMode>
          label="Appearance"
          choices={MODES}
          value={mode}
          onChange={(m) => {
            const next = themeForMode(m, theme);
            if (next !== theme) dispatch(setTheme(next));
          }}
        />
      </SettingRow>
      {mode === 'light' && (
        <ThemeGrid label="Light themes" themes={LIGHT_THEMES} selected={theme} onChoose={(t) => dispatch(setTheme(t))} />
      )}
      {mode === 'dark' && (
        <ThemeGrid label="Dark themes" themes={DARK_THEMES} selected={theme} onChoose={(t) => dispatch(setTheme(t))} />
      )}
      {mode === 'system' && (
        <>
          <p className="settings-explain">
            Choose one light and one dark theme. Tolvek will switch between them automatically to match your system
            appearance.
          </p>
          <h3 className="settings-subtitle">Light Theme</h3>
          <ThemeGrid
            label="Light Theme"
            themes={LIGHT_THEMES}
            selected={lightChoice}
            onChoose={(t) => dispatch(setSystemLightTheme(t))}
          />
          <h3 className="settings-subtitle">Dark Theme</h3>
          <ThemeGrid
            label="Dark Theme"
            themes={DARK_THEMES}
            selected={darkChoice}
            onChoose={(t) => dispatch(setSystemDarkTheme(t))}
          />
        </>
      )}
    </>
  );
}
