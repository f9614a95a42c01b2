-- The store catalog shipped in the bundle: the first catalog a reader sees before the store server answers.
-- Its items are our own books: the two shipped with the application (so taking them opens the copy already on the
-- shelf) and a few more whose download addresses lead nowhere yet. No thumbnails: browsing the seed fetches nothing.

CREATE TABLE categories (
    id TEXT PRIMARY KEY,
    name TEXT,
    sort_order INTEGER,
    thumb_url TEXT
);

CREATE TABLE merchandises (
    id TEXT PRIMARY KEY,
    name TEXT,
    description TEXT,
    link TEXT,
    type INTEGER,
    author TEXT,
    purchased INTEGER,
    price INTEGER,
    thumb_url TEXT
);

CREATE TABLE categories_merchandises (
    category_id TEXT,
    merchandise_id TEXT
);

-- Larger sort orders are listed first.
INSERT INTO categories (id, name, sort_order, thumb_url) VALUES
    ('sea-tales', 'Tales of the Sea', 20, ''),
    ('russian-prose', 'Русская проза', 10, '');

INSERT INTO merchandises (id, name, description, link, type, author, purchased, price, thumb_url) VALUES
    ('lumentra-sample-en', 'The Keeper of the Tide Clock',
     'A harbour town keeps time by the sea, until the clock''s keeper finds the tide running late.',
     'https://store.lumentra.invalid/books/lumentra-sample-en.epub', 0, 'Ada Marsh', 0, 0, ''),
    ('lumentra-sample-ru', 'Ночной паром',
     'Последний паром через реку уходит в полночь, и каждый пассажир везёт с собой чужую тайну.',
     'https://store.lumentra.invalid/books/lumentra-sample-ru.fb2', 0, 'Вера Ладожская', 0, 0, ''),
    ('lumentra-lamplighter', 'The Lamplighter''s Almanac',
     'Twelve months of weather, lighthouse lore and small rescues, told by the keeper of the north light.',
     'https://store.lumentra.invalid/books/lumentra-lamplighter.epub', 0, 'Ada Marsh', 0, 0, ''),
    ('lumentra-salt-roads', 'Salt Roads',
     'Three sisters chart the shoals of a coast that moves a little every winter.',
     'https://store.lumentra.invalid/books/lumentra-salt-roads.epub', 0, 'Tobias Wren', 0, 3, ''),
    ('lumentra-north-river', 'Северная река',
     'Рассказы о лоцманах, паромщиках и тех, кто ждёт их на берегу.',
     'https://store.lumentra.invalid/books/lumentra-north-river.fb2', 0, 'Вера Ладожская', 0, 0, ''),
    ('lumentra-winter-station', 'Зимняя станция',
     'Метеоролог остаётся на острове один до весны и ведёт дневник наблюдений.',
     'https://store.lumentra.invalid/books/lumentra-winter-station.fb2', 0, 'Илья Северцев', 0, 2, '');

INSERT INTO categories_merchandises (category_id, merchandise_id) VALUES
    ('sea-tales', 'lumentra-sample-en'),
    ('sea-tales', 'lumentra-lamplighter'),
    ('sea-tales', 'lumentra-salt-roads'),
    ('sea-tales', 'lumentra-north-river'),
    ('russian-prose', 'lumentra-sample-ru'),
    ('russian-prose', 'lumentra-north-river'),
    ('russian-prose', 'lumentra-winter-station');
