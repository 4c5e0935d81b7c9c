import { cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { readAdminStats } from './admin-stats'
import { StorageCard, SummaryCards } from './cards'
import { DailyChart, largestDailyValue } from './DailyChart'
import { SectionBoundary } from './SectionBoundary'
import { days, stats, user } from './testing/stats-builder'
import { searchUsers, sortUsers, type SortKey } from './users'
import { UsersSection } from './UsersSection'

afterEach(cleanup)

const read = (answer: unknown) => readAdminStats(answer)

describe('storage card', () => {
  function card(dbBytes: number) {
    const { container } = render(<StorageCard dbBytes={dbBytes} notesBytes={1536} />)
    const root = container.querySelector('.adm-card')!
    const meter = root.querySelector('[role="meter"]')!
    return {
      classes: root.className,
      value: meter.getAttribute('aria-valuenow'),
      width: (root.querySelector('.adm-meter-bar') as HTMLElement).style.width,
      below: root.querySelector('.adm-card-below')!.textContent,
    }
  }

  it.each([
    [0, 'adm-card storage ok', '0', '0.5%', '0.0% 사용 · 메모 표 1.5 KB'],
    [157_286_400, 'adm-card storage ok', '30', '30%', '30.0% 사용 · 메모 표 1.5 KB'],
    [314_572_799, 'adm-card storage ok', '60', expect.stringMatching(/^59\.9+\d*%$/), '60.0% 사용 · 메모 표 1.5 KB'],
    [314_572_800, 'adm-card storage warn', '60', '60%', '60.0% 사용 · 메모 표 1.5 KB'],
    [524_288_000, 'adm-card storage warn', '100', '100%', '100.0% 사용 · 메모 표 1.5 KB'],
    [900_000_000, 'adm-card storage warn', '100', '100%', '100.0% 사용 · 메모 표 1.5 KB'],
  ])('%d bytes', (bytes, classes, value, width: unknown, below) => {
    expect(card(bytes)).toEqual({ classes, value, width, below })
  })

  it('marks 300 MB at 60 % of the meter with its tooltip', () => {
    const { container } = render(<StorageCard dbBytes={1} notesBytes={0} />)
    const mark = container.querySelector('.adm-meter-mark') as HTMLElement
    expect([mark.style.left, mark.title]).toEqual(['60%', '300MB: 정리나 유료 전환 검토'])
  })
})

describe('summary cards', () => {
  it('show the four figures in order with their lines below', () => {
    const { container } = render(<SummaryCards stats={read(stats())} />)
    const cards = [...container.querySelectorAll('.adm-card')].map((c) => [...c.children].map((part) => part.textContent))
    expect(cards).toEqual([
      ['전체 사용자', '1,234', '신규 7일 5 · 30일 40'],
      ['활동 사용자 (7일)', '17', '1일 3 · 30일 90'],
      ['메모', '56,789', '휴지통 12 · 삭제 표시 7'],
      ['DB 용량 (무료 500MB)', '50.0 MB', '', '10.0% 사용 · 메모 표 1.5 MB'],
    ])
  })
})

describe('daily chart', () => {
  const columns = (container: HTMLElement) =>
    [...container.querySelectorAll('.adm-day')].map((day) => ({
      title: day.getAttribute('title'),
      heights: [...day.querySelectorAll('.adm-pair > span')].map((bar) => (bar as HTMLElement).style.height),
      label: day.querySelector('.adm-day-label')!.textContent,
    }))

  it('scales all-zero days against 1', () => {
    const { container } = render(<DailyChart daily={days(3)} />)
    expect(container.querySelector('.adm-legend')!.textContent).toContain('최대 1명')
    expect(columns(container).map((c) => c.heights)).toEqual([['0%', '0%'], ['0%', '0%'], ['0%', '0%']])
  })

  it('labels every fifth of 30 days and scales against the largest value of either kind', () => {
    const daily = days(30, (i) => ({ active: i === 9 ? 8 : 2, signups: i === 20 ? 10 : 1 }))
    const { container } = render(<DailyChart daily={daily} />)
    const shown = columns(container)
    expect(shown.map((c, i) => [i, c.label]).filter(([, label]) => label !== '')).toEqual([
      [4, '11/20'], [9, '11/25'], [14, '11/30'], [19, '12/5'], [24, '12/10'], [29, '12/15'],
    ])
    expect(container.querySelector('.adm-legend')!.textContent).toBe('활동 사용자가입최대 10명')
    expect(shown[9].heights).toEqual(['80%', '10%'])
    expect(shown[20].heights).toEqual(['20%', '100%'])
    expect(shown[0].title).toBe('2026-11-16 · 활동 2 · 가입 1')
  })

  it('labels the last column of a shorter list too', () => {
    const { container } = render(<DailyChart daily={days(7)} />)
    expect(columns(container).map((c) => c.label)).toEqual(['', '', '', '', '12/13', '', '12/15'])
  })

  it('finds the largest value of a list longer than the engine takes as arguments', () => {
    const daily = days(300_000, (i) => ({ active: i % 1000, signups: i === 123_456 ? 5_000 : 1 }))
    expect(largestDailyValue(daily)).toBe(5_000)
    expect(largestDailyValue([])).toBe(1)
  })

  it('a section that fails to render leaves a line in its place and the rest of the page, until the next result', () => {
    const Broken = ({ broken }: { broken: boolean }) => {
      if (broken) throw new Error('broken chart')
      return <p>chart</p>
    }
    const page = (result: number, broken: boolean) => (
      <div>
        <SectionBoundary resetOn={result} failed="최근 30일 차트를 그리지 못했어요.">
          <Broken broken={broken} />
        </SectionBoundary>
        <p>users</p>
      </div>
    )
    const quiet = console.error
    console.error = () => {}
    try {
      const { container, rerender } = render(page(1, true))
      expect(container.textContent).toBe('최근 30일 차트를 그리지 못했어요.users')
      rerender(page(2, false))
      expect(container.textContent).toBe('chartusers')
    } finally {
      console.error = quiet
    }
  })
})

describe('users', () => {
  const forty = Array.from({ length: 40 }, (_, i) =>
    user(`id-${String(i).padStart(2, '0')}`, { name: i % 2 ? `사용자${i}` : null }),
  )
  forty[7].name = 'Minji KIM'
  forty[12].email = 'kim.family@example.com'
  forty[30].id = 'kimchi-30'

  it('a search matching 3 of 40 users shows 3 / 40 after the title, by name, e-mail or id', () => {
    const { container } = render(<UsersSection users={read({ users: forty }).users} />)
    fireEvent.change(screen.getByPlaceholderText('이름·이메일·ID 검색'), { target: { value: '  KIM ' } })
    expect(container.querySelector('h2')!.textContent).toBe('사용자 3 / 40')
    const ids = [...container.querySelectorAll('tbody code')].map((c) => c.textContent)
    expect(ids.sort()).toEqual(['id-07', 'id-12', 'kimchi-30'])
    fireEvent.change(screen.getByPlaceholderText('이름·이메일·ID 검색'), { target: { value: '' } })
    expect(container.querySelector('h2')!.textContent).toBe('사용자 40')
  })

  const sample = read({
    users: [
      user('a', { name: '하늘', last_activity: null, created_at: '2026-01-02T00:00:00Z', notes: 3, bytes: 10 }),
      user('b', { name: null, email: 'zed@example.com', last_activity: '2026-12-01T00:00:00Z', created_at: null, notes: 9, bytes: 10 }),
      user('c', { name: '가람', last_activity: '2026-12-10T00:00:00Z', created_at: '2026-03-01T00:00:00Z', notes: 3, bytes: 99 }),
      user('d', { name: null, email: null, last_activity: '2026-12-01T00:00:00Z', created_at: '2026-02-01T00:00:00Z', notes: 0, bytes: 0 }),
    ],
  }).users

  it.each<[SortKey, string]>([
    ['last_activity', 'cbda'],
    ['created_at', 'cdab'],
    ['notes', 'bacd'],
    ['bytes', 'cabd'],
    // No name and no e-mail sorts as empty, first; Hangul before Latin in Korean collation.
    ['name', 'dcab'],
  ])('sorted by %s: %s, equals in the service order', (key, order) => {
    expect(sortUsers(sample, key).map((u) => u.id).join('')).toBe(order)
    expect(sample.map((u) => u.id).join('')).toBe('abcd')
  })

  it('renders each user row with its fallbacks and the provider name', () => {
    const users = read({
      users: [
        user('g1', { name: '이름', email: 'n@example.com', provider: 'google', notes: 4, trash: 1, tombstones: 2, bytes: 2048 }),
        user('e1', { name: null, email: 'only@example.com', provider: 'email' }),
        user('x1', { name: null, email: null, provider: 'github' }),
      ],
    }).users
    const { container } = render(<UsersSection users={users} />)
    const rows = [...container.querySelectorAll('tbody tr')].map((row) => {
      const cells = [...row.querySelectorAll('td')]
      return {
        who: [...cells[0].querySelector('.adm-user')!.children].map((c) => c.textContent),
        provider: cells[1].querySelector('.adm-dim')!.textContent,
        numbers: cells.slice(4).map((c) => c.textContent),
      }
    })
    expect(rows).toEqual([
      { who: ['이름', 'n@example.com', 'g1'], provider: '구글', numbers: ['4', '1', '2', '2.0 KB'] },
      { who: ['only@example.com', 'e1'], provider: '이메일', numbers: ['0', '0', '0', '0 B'] },
      { who: ['(이름 없음)', 'x1'], provider: 'github', numbers: ['0', '0', '0', '0 B'] },
    ])
    expect(container.querySelector('tbody code')!.getAttribute('title')).toBe('클릭해서 복사')
  })

  it('takes a blank name or e-mail for a missing one, in the row and in the name order', () => {
    const users = read({
      users: [
        user('n1', { name: '', email: 'blank@example.com' }),
        user('n2', { name: '  ', email: '' }),
        user('n3', { name: '가람', email: '' }),
      ],
    }).users
    const { container } = render(<UsersSection users={users} />)
    const who = [...container.querySelectorAll('tbody .adm-user')].map((cell) => [...cell.children].map((c) => c.textContent))
    expect(who).toEqual([['blank@example.com', 'n1'], ['(이름 없음)', 'n2'], ['가람', 'n3']])
    // The blank row sorts as empty, first; Hangul before Latin in Korean collation.
    expect(sortUsers(users, 'name').map((u) => u.id)).toEqual(['n2', 'n3', 'n1'])
  })

  it('copies the id on a click when the browser has a clipboard', async () => {
    const copied: string[] = []
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => void copied.push(text) },
    })
    try {
      const { container } = render(<UsersSection users={read({ users: [user('copy-me')] }).users} />)
      fireEvent.click(container.querySelector('tbody code')!)
      expect(copied).toEqual(['copy-me'])
    } finally {
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: undefined })
    }
    const { container } = render(<UsersSection users={read({ users: [user('no-clipboard')] }).users} />)
    expect(() => fireEvent.click(container.querySelector('tbody code')!)).not.toThrow()
  })

  it('shows markup in names and e-mail addresses as text', () => {
    const users = read({ users: [user('<i>id</i>', { name: '<img src=x onerror="alert(1)">', email: '<b>mail</b>@x' })] }).users
    const { container } = render(<UsersSection users={users} />)
    const cell = container.querySelector('.adm-user')!
    expect(cell.querySelector('img, b b, i')).toBeNull()
    expect(within(cell as HTMLElement).getByText('<img src=x onerror="alert(1)">')).toBeTruthy()
    expect(within(cell as HTMLElement).getByText('<b>mail</b>@x')).toBeTruthy()
  })
})

describe('a damaged answer', () => {
  it.each([
    ['nothing', null],
    ['a text', 'oops'],
    ['an empty object', {}],
    ['nulls where numbers belong', { summary: { users: null, notes: '12' }, db_bytes: null, notes_bytes: NaN, daily: [{ day: null, active: null }], users: [{ id: null, notes: null, bytes: 'big' }] }],
    ['lists of the wrong kind', { summary: [], daily: 'x', users: [null, 7, { id: 42, name: 5, created_at: 1 }] }],
  ])('%s renders as empty values', (_case, answer) => {
    const result = read(answer)
    expect(() =>
      render(
        <>
          <SummaryCards stats={result} />
          <DailyChart daily={result.daily} />
          <UsersSection users={result.users} />
        </>,
      ),
    ).not.toThrow()
    expect(Object.values(result.summary).every((n) => n === 0)).toBe(true)
    expect(result.users.every((u) => typeof u.id === 'string' && u.notes === 0 && u.bytes === 0)).toBe(true)
  })

  it('keeps rows with repeated ids apart', () => {
    const result = read({ users: [user('same', { name: '하나' }), user('same', { name: '둘' })] })
    const { container } = render(<UsersSection users={result.users} />)
    expect([...container.querySelectorAll('.adm-user b')].map((b) => b.textContent)).toEqual(['하나', '둘'])
  })

  it('searches and sorts 100,000 users', () => {
    const many = read({ users: Array.from({ length: 100_000 }, (_, i) => user(`u${i}`, { notes: i % 97, name: i % 3 ? null : `이름${i}` })) }).users
    expect(searchUsers(many, 'u99999')).toHaveLength(1)
    expect(sortUsers(many, 'notes')[0].notes).toBe(96)
    expect(sortUsers(many, 'name')).toHaveLength(100_000)
  })
})
